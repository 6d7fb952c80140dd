// Start-up of the suite's programs: GetGlobalInfo fills FGlobal and FSubDir from the system, the
// settings file "Morvane.INI" (section "PROGRAM") and the host program's settings callback, and
// creates the user's folders. Folders of one user are created closed to everyone else (0700);
// the common data folder is shared through its group at most.
#pragma once

#include "MvGlobalInfo.h"

#include <functional>
#include <string>

namespace mv {

// Asks the host program for the setting `key` (a TGlobInfo word); answers it or `def`.
using TGlobalParam = std::function<std::string(const std::string& key, const std::string& def)>;

inline constexpr std::array<std::string_view, EnumCount<TMvWinVer>> CWindowsVer = {
    "winXP", "vista", "win7", "win8", "win81", "win10", "win11"};

// The base language resource text; its first two letters name no language, so laGE.
inline constexpr std::string_view _S_LanguVersion = "ORI:Januar/2022";

// Key of "Morvane.INI" [PROGRAM] with the command that registers scheduled tasks.
inline constexpr std::string_view CTaskRegisterKey = "TaskRegisterCmd";

// `progFile`: full file name of the running program; `iniFile`: the program's own INI (a bare
// name or "" is a file in FSubDir[sdIniPrg]); `param` may be empty.
void GetGlobalInfo(const std::string& progFile, const std::string& iniFile, const TGlobalParam& param);

// Keeps up to 64 MiB of freed heap for the next use instead of handing it back at once: a
// parameter set or record file read again (20,000 parameters are some 25 MB of nodes) would
// otherwise fault every page of it in anew; so are blocks of up to 32 MiB (a file's buffer, an
// index), which would otherwise be mappings of their own. First thing in a program's main.
void KeepFreedMemory();

// The calling thread, the one of the windows, asks for short turns on the processor (0.3 ms where
// the scheduler knows such requests; elsewhere nothing changes): on a loaded machine a thread that
// wakes with a short request runs before those that run long, so the window answers within a few
// ms while a listing thread and other users' programs keep the processors busy. Its share of the
// processors stays what it was; threads started later keep the usual turns. First thing in a
// program's main, on its main thread.
void ShortTurnsForTheWindowThread();

} // namespace mv
