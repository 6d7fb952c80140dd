/*
 * Tests starting, listing, restarting and killing programs, and the texts and checks about the
 * machine, against the real system. Most process tests start a sleeping child through a symbolic
 * link with an unusual name, look it up by that name, then kill it and collect it with waitpid.
 * Each such test works in its own temporary folder and removes it at the end. Two tests change
 * state of the whole process, the Destroyed flag and environment variables, so they cannot run
 * beside others in the same process.
 */
#include "MvProcesses.h"
#include "MvSysInfo.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mv;

namespace {

fs::path ProcTempDir()
{
    // mkdtemp writes the chosen name into its argument, so this must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/mvprocXXXXXX";
    return mkdtemp(tmpl);
}

TEST(Processes, StartWaitExitCodeAndMissingProgram)
{
    uint32_t code = 99;
    EXPECT_EQ(ProgramStart("/bin/sh", "-c \"exit 7\"", code, 1), "");
    EXPECT_EQ(code, 7u);
    // This form reports no error text for a missing program; it shows only in the code, which is
    // reset from 7 to 0. The form without a code returns the system's message.
    EXPECT_EQ(ProgramStart("/no/such/program", "", code, 1), "");
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ProgramStart("/no/such/program", "", 1, true, false), std::strerror(ENOENT));

    // Parameters are arguments, never shell text: the ";" and "$(...)" reach the program as they are.
    const fs::path d = ProcTempDir();
    const fs::path out = d / "args.txt";
    // After the -c text, x becomes $0, so a;b is $1 and $(id) is $2. The shell does not parse
    // expanded values again, and printf repeats its format for each argument, which gives
    // "a;b|$(id)|".
    EXPECT_EQ(ProgramStart("/bin/sh", "-c \"printf '%s|' $1 $2 > " + out.string() + "\" x a;b $(id)", 1, true, false),
              "");
    std::ifstream in(out);
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "a;b|$(id)|");
    // With `dos` the program runs in its own folder.
    fs::copy_file("/bin/sh", d / "mysh");
    // The relative name where.txt lands in the temporary folder only if the working directory was
    // changed to the folder of the copied shell.
    EXPECT_EQ(ProgramStart((d / "mysh").string(), "-c \"pwd > where.txt\"", 1, true, true), "");
    std::ifstream w(d / "where.txt");
    std::getline(w, got);
    EXPECT_EQ(got, d.string());
    fs::remove_all(d);
}

TEST(Processes, ElevationIsNotAvailable)
{
    // A request that needs elevation fails; the calls below that need none, by the flag or by the
    // older system, start the program normally.
    EXPECT_FALSE(ProgramStartenAsAdmin("/bin/true", "", win10, 1, 0));
    EXPECT_FALSE(ProgramStartenAsAdminAndWait("/bin/true", "", 1, true));
    EXPECT_TRUE(ProgramStartenAsAdminAndWait("/bin/true", "", 1, false));
    EXPECT_TRUE(ProgramStartenAsAdmin("/bin/true", "", winXP, 1, 0));
}

TEST(Processes, RestartCountInTheCommandLine)
{
    std::vector<std::string> out;
    int32_t count = -1;
    ASSERT_TRUE(RestartCommandLine({"/opt/mv/Prog", "-Ini", "a.ini", "-ExceptionRestart", "3", "-x"}, out, count));
    EXPECT_EQ(count, 4);
    // The old switch and its number are taken out and a new pair is put at the end, while the
    // other parameters keep their order.
    EXPECT_EQ(out, (std::vector<std::string>{"/opt/mv/Prog", "-Ini", "a.ini", "-x", "-ExceptionRestart", "4"}));
    ASSERT_TRUE(RestartCommandLine({"/opt/mv/Prog"}, out, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out.back(), "0");
    // The switch is also known with a slash and in any case. "abc" is no count, so it stays as a
    // parameter and counting goes from 0 to 1.
    ASSERT_TRUE(RestartCommandLine({"p", "/exceptionrestart", "abc"}, out, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out, (std::vector<std::string>{"p", "abc", "-ExceptionRestart", "1"}));
    // A count of 9 is not raised further, which ends a chain of restarts.
    EXPECT_FALSE(RestartCommandLine({"p", "-ExceptionRestart", "9"}, out, count));
}

TEST(Processes, RunningProgramsOwnersAndKilling)
{
    const fs::path d = ProcTempDir();
    fs::create_symlink("/bin/sleep", d / "abcdefmvtest");
    pid_t pid = 0;
    ASSERT_EQ(ProgramStartArgs({(d / "abcdefmvtest").string(), "30"}, {}, false, nullptr, &pid), "");
    // Gives the child time to show up under the name of the link.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    TProcessList pl;
    ASSERT_TRUE(RunningProcessesList(pl));
    bool found = false;
    for (const auto& p : pl) found = found || (p.PID == uint32_t(pid) && p.Name == "abcdefmvtest");
    EXPECT_TRUE(found);

    const std::string me = GetLocalUser();
    // Names match from their beginning and without regard to case, so "bcdefmvtest" below finds
    // nothing. An empty user accepts every owner.
    EXPECT_TRUE(IsProgRunning({"ABCdefMV"}, ""));
    EXPECT_TRUE(IsProgRunning({"zzz", "abcdefmv"}, me));
    EXPECT_FALSE(IsProgRunning({"bcdefmvtest"}, ""));
    EXPECT_FALSE(IsProgRunning({"abcdefmv"}, "no-such-user-here"));
    EXPECT_EQ(GetInstanceCount("abcdefmvtest", ""), 1);
    EXPECT_EQ(GetInstanceCount("abcdefmvtest", me), 1);
    EXPECT_EQ(GetInstanceCount("abcdefmvtest", "no-such-user-here"), 0);

    std::string user, domain;
    EXPECT_TRUE(GetUserAndDomainFromPID(uint32_t(pid), user, domain));
    EXPECT_EQ(user, me);
    EXPECT_EQ(domain, GetComputerName());
    // This number is far above the highest process number Linux gives out. The failed call must
    // also clear the name left by the call before.
    EXPECT_FALSE(GetUserAndDomainFromPID(0x7FFFFFF0u, user, domain));
    EXPECT_EQ(user, "");

    // For kill, process 0 means the caller's whole group, so without the refusal the test itself
    // would be hit.
    EXPECT_FALSE(KillProcessOfUser(0));
    EXPECT_TRUE(KillProcessOfUser(uint32_t(pid)));
    int st = 0;
    // The child must be collected before the count below, otherwise it stays in the process table
    // as a zombie.
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(GetInstanceCount("abcdefmvtest", ""), 0);
    fs::remove_all(d);
}

TEST(Processes, SuiteProgramListAndNoRestartWhileShuttingDown)
{
    const fs::path d = ProcTempDir();
    fs::create_symlink("/bin/sleep", d / "MvAuditProbe");
    pid_t pid = 0;
    ASSERT_EQ(ProgramStartArgs({(d / "MvAuditProbe").string(), "30"}, {}, false, nullptr, &pid), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> pl{"kept"};
    EXPECT_TRUE(RunningMorvanePrograms(pl));
    EXPECT_EQ(pl.front(), "kept");  // the list is added to, not cleared
    // The name is padded to 20 characters and the user to 16, so the comparison covers the spacing
    // too.
    const std::string line = fmt::sprintf("%-20s USER=%-16s DOMAIN=%s", "MvAuditProbe", GetLocalUser(), GetComputerName());
    EXPECT_NE(std::find(pl.begin(), pl.end(), line), pl.end()) << line;
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    fs::remove_all(d);

    FGlobal.Destroyed = true;
    EXPECT_EQ(RestartProcess(0), -1);
    EXPECT_EQ(RestartProgram("MvAuditProbe", 0), -1);
    // Must be reset, because the flag is global and would make later restarts return -1.
    FGlobal.Destroyed = false;
}

TEST(Processes, KillProgramEndsOnlyNamedOwnProcessesAfterTheDelay)
{
    const fs::path d = ProcTempDir();
    fs::create_symlink("/bin/sleep", d / "mvkilltarget");
    pid_t a = 0, other = 0;
    ASSERT_EQ(ProgramStartArgs({(d / "mvkilltarget").string(), "30"}, {}, false, nullptr, &a), "");
    ASSERT_EQ(ProgramStartArgs({"sleep", "30"}, {}, false, nullptr, &other), "");
    EXPECT_EQ(KillProgram("mvkilltarget", 0), CStartAccepted);
    int st = 0;
    // Blocks until the target has ended, so no pause is needed after KillProgram.
    waitpid(a, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st));
    // With WNOHANG, 0 means that the child exists and has not ended.
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0);  // another program is left alone
    kill(other, SIGKILL);
    waitpid(other, &st, 0);
    fs::remove_all(d);
}

TEST(SysInfo, TextsOfTheMachine)
{
    EXPECT_EQ(CleanIP("192.168.001.010"), "192.168.1.10");
    EXPECT_EQ(CleanIP("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(CleanIP("host007"), "host007");
    // Leading zeros go only where a number begins after a separator, as in 0022; digits attached
    // to letters, as in host007, stay.
    EXPECT_EQ(CleanIP("010.1.1.1 port 0022"), "10.1.1.1 port 22");

    // The fourth number counts days from 1 January 2000: 23 years of 365 days plus 6 leap days are
    // 8401. A missing file gives day zero of Delphi dates.
    EXPECT_EQ(ProgFileString({3, 1, 4, 8401}, TFormatSettings::German()), "V3.1.4 - 01.01.2023");
    EXPECT_EQ(ProgDateInfo("/no/such/file", TFormatSettings::German()), "30.12.1899");
    EXPECT_EQ(ProgFileInfo("/bin/sh").Major, 0u);

    const std::string mi = MachineInfo();
    // rfind with position 0 tests only the beginning of the text.
    EXPECT_EQ(mi.rfind("Processor: Cores=", 0), 0u);
    EXPECT_NE(mi.find("\r\nSize of MemStat-record="), std::string::npos);
    EXPECT_NE(mi.find("Bytes of Address Space: User="), std::string::npos);
    EXPECT_GT(FGlobal.ProcCore, 0u);
    EXPECT_GT(CurrentProcessMemory(), 0);
    EXPECT_EQ(GetOSInfo().rfind("Linux ", 0), 0u);

    const std::string na = GetLocalNameAddress();
    EXPECT_EQ(na.rfind(GetComputerName() + ";", 0), 0u);
    EXPECT_NE(na.find("VER:"), std::string::npos);
}

TEST(SysInfo, FoldersEnvironmentAndRights)
{
    const fs::path d = ProcTempDir();
    EXPECT_TRUE(IsDirectoryWriteable(d.string()));
    // Whatever the check writes to try the folder must be gone again.
    EXPECT_TRUE(fs::is_empty(d));
    EXPECT_FALSE(IsDirectoryWriteable((d / "missing").string()));

    setenv("MVTESTVAR", "/x/y", 1);
    EXPECT_EQ(GetEnvoirnment("%MVTESTVAR%/z"), "/x/y/z");
    // Unknown names and a lone percent sign stay as they are.
    EXPECT_EQ(GetEnvoirnment("%NO_SUCH_VAR_MV%"), "%NO_SUCH_VAR_MV%");
    EXPECT_EQ(GetEnvoirnment("100%"), "100%");
    unsetenv("MVTESTVAR");
    const char* home = std::getenv("HOME");
    setenv("HOME", d.c_str(), 1);
    // With this variable set, the configuration folder would not follow from HOME.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetEnvoirnment("%AppData%"), d.string() + "/.config");
    EXPECT_EQ(GetEnvoirnment("%UserProfile%"), d.string());
    if (home) setenv("HOME", home, 1);

    fs::create_directory(d / "shared");
    EXPECT_EQ(SetFolderRights((d / "shared").string()), "OK");
    EXPECT_EQ(fs::status(d / "shared").permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_NE(SetFolderRights((d / "missing").string()), "OK");
    // The shell is no sound file, so the test is about existence and not about content.
    EXPECT_TRUE(TesteSoundFile("/bin/sh"));
    EXPECT_FALSE(TesteSoundFile("no-such-chime.wav"));
    fs::remove_all(d);
}

} // namespace
