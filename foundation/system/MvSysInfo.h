// What the computer and the running program are: operating system, processor and memory,
// computer and user names, local address, folders and environment variables, program file
// versions, rights. Windows notions map to their Linux counterparts: "%AppData%" is the XDG
// config folder, "%LocalAppData%", "%ProgramData%" and "%Public%" the XDG data folder,
// "%UserProfile%" the home folder (an environment variable of that very name wins).
#pragma once

#include "MvGlobalInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

inline constexpr std::string_view CWindows = "Windows";

// "Linux 6.1 [Build 0]": system name, major.minor and the patch number of the kernel.
std::string GetOSInfo();
// Major and minor number of the kernel release.
void GetOSVersion(int32_t& major, int32_t& minor, int32_t& build);
// Processor line, CR LF, memory line; sets FGlobal.ProcCore.
std::string MachineInfo();
// Resident memory of the own process in MiB; throws std::system_error when it cannot be read.
int32_t CurrentProcessMemory();
// Runs with the rights of the system's administrator (effective user 0).
bool IsAdmin();
// A person works at this session: a terminal or a graphical session is attached.
bool isInteractiveUser();
std::string GetComputerName();
std::string GetLocalUser();
// "host;address;VER:POSIX sockets [Running]", or "host;VER:POSIX sockets" when the name does not
// resolve; sets FGlobal.LocalIP.
std::string GetLocalNameAddress();
// Removes leading zeros from the numbers when the text holds a dotted IPv4 address.
std::string CleanIP(const std::string& ipIn);

// "/" stands for the Windows folder, "/usr/lib/" for the system folder; the temporary folder is
// $TMPDIR or /tmp/; each with a trailing delimiter.
std::string GetWinDirectory();
std::string GetSysDirectory();
std::string GetTmpDirectory();
// Expands every %NAME% (see the file comment); an unknown name stays as written.
std::string GetEnvoirnment(const std::string& id);
// The folder of a shell folder number (CSIDL); an unknown number gives the expansion of "%Public%".
std::string GetEnvirnmentPath(uintptr_t hWindow, int32_t specialPath);
// True when a new file can be created in the folder; nothing is left behind.
bool IsDirectoryWriteable(const std::string& aFolderName);
// Shares the folder with the members of its group (setgid, rwx for owner and group, nothing for
// others); never makes it writable by everyone. "OK" or the error text.
std::string SetFolderRights(const std::string& folderName);
// The user's own folders: only the owner may enter them (0700); "OK" or the error text.
std::string SetPrivateFolder(const std::string& folderName);

// Program files carry no version block here: all 0.
TFileVersionInfo ProgFileInfo(const std::string& fileName);
// "V%u.%u.%u - date" with the date 2000-01-01 + Build days in the short date format.
std::string ProgFileString(const TFileVersionInfo& v, const TFormatSettings& fs = UserFormatSettings());
// The date of the file's last change in the short date format (30.12.1899 of the date scale
// for a missing file).
std::string ProgDateInfo(const std::string& fileName, const TFormatSettings& fs = UserFormatSettings());
// A bare name is looked up in the system's sound folder (/usr/share/sounds/).
bool TesteSoundFile(const std::string& ss);

} // namespace mv
