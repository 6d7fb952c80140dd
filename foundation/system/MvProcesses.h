// Starting other programs, restarting and ending programs, and looking at the running processes.
// Programs are always started from an argument list (never through a shell); a process is only
// ever ended by its process ID, and only when it belongs to the calling user. Elevation does
// not exist here: the elevated starts report that they are not available.
#pragma once

#include "MvGlobalInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace mv {

// Name of the command-line switch that counts automatic restarts.
inline constexpr std::string_view CExceptionRestart = "ExceptionRestart";
// Result of the restart routines when the helper was started ("above 32 means started").
inline constexpr int32_t CStartAccepted = 33;

// A running process: the executable's file name and its process ID.
struct TProcessEntry {
    std::string Name;
    uint32_t PID = 0;
};
using TProcessList = std::vector<TProcessEntry>;

// Splits a parameter text into arguments: blanks separate, double quotes group (no shell
// expansion of any kind).
std::vector<std::string> SplitParams(std::string_view params);

// Starts `filNam` with `params` and waits for its end; `exitCode` is its exit code, 0 when the
// start failed. The text result is empty (as the caller expects); showCmd has no meaning here.
std::string ProgramStart(const std::string& filNam, const std::string& params, uint32_t& exitCode, uint32_t showCmd);
// Starts `filNam` with `params`; with `wait` until it ends. With `dos` the working folder is the
// program's own folder. Answers "" on success, else the system's message text.
std::string ProgramStart(const std::string& filNam, const std::string& params, uint32_t showCmd, bool wait, bool dos);
// The argument-list form: argv[0] is the program; `workDir` empty = the caller's folder.
// Answers "" or the system's message text; `exitCode` is set when waiting (-1: killed by a signal).
std::string ProgramStartArgs(const std::vector<std::string>& argv, const std::string& workDir, bool wait,
                             int32_t* exitCode = nullptr, pid_t* pid = nullptr);

// Elevation is not available: for winXP a plain start (true when it answered no error), for
// every later generation false and a log line.
bool ProgramStartenAsAdmin(const std::string& filNam, const std::string& params, TMvWinVer winVer, int32_t show,
                           uintptr_t handle);
// With `admin` false: starts and waits without limit; true when started. With `admin` true:
// false (elevation not available).
bool ProgramStartenAsAdminAndWait(const std::string& filNam, const std::string& params, int32_t show, bool admin);

// The command line of a restart: the switch CExceptionRestart and its value removed, the count
// (value + 1, 0 without the switch) appended; false when the count reached 10.
bool RestartCommandLine(const std::vector<std::string>& args, std::vector<std::string>& newArgs, int32_t& count);
// Restarts the own process after `tOut` seconds: a helper ends this process (by its ID) after
// tOut + 10 s and starts the program again with the restart switch. -1 when refused.
int32_t RestartProcess(int8_t tOut);
// Ends the user's own processes of `prgNam` and starts the own command line again after `tOut`.
int32_t RestartProgram(const std::string& prgNam, int8_t tOut);
// After `tOut` seconds ends the user's own processes named `prgNam` (the calling process spared).
int32_t KillProgram(const std::string& prgNam, int8_t tOut);
// Ends one process by its ID when it belongs to the calling user; false otherwise.
bool KillProcessOfUser(uint32_t pid);

// The own command line (argv), read from /proc.
std::vector<std::string> OwnCommandLine();

// Clears `pl` and adds every running process; false when the process table cannot be read.
bool RunningProcessesList(TProcessList& pl);
// The owner's account name and "domain" (the host name); false when it cannot be read.
bool GetUserAndDomainFromPID(uint32_t processId, std::string& user, std::string& domain);
// A running process's name begins (A-Z case ignored) with one of `aPar`; with `aUsr` not empty
// its owner must be that user.
bool IsProgRunning(const std::vector<std::string>& aPar, const std::string& aUsr);
int32_t GetInstanceCount(const std::string& aPrg, const std::string& aUsr);
// Adds "%-20s USER=%-16s DOMAIN=%s" lines of the suite's processes; true when one was found.
bool RunningMorvanePrograms(std::vector<std::string>& pl);

} // namespace mv
