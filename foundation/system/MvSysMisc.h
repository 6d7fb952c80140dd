// Languages, system clock, manuals, scheduled tasks, the serial port list and small helpers for
// mail address lists, list comparison and the program's INI name.
//
// Scheduled tasks: the task definition is written as ever; registering it runs the command given
// in FTaskScheduler (an argument list, never a shell, as the calling user; none by default, which
// is reported). Manuals open with the desktop's handler (FOpenDocument). Serial ports come from
// /dev/serial/by-id, /sys/class/tty and, for tests, extra folders of device links.
#pragma once

#include "MvEnumNames.h"
#include "MvStrLists.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// Display names of the languages with their value.
using TLanguList = std::vector<std::pair<std::string, TLangu>>;
void LoadAvailLanguages(TLanguList& sl, bool laOrg);

// Opens a document with the desktop's handler; true when started. Default: "xdg-open" from an
// argument list. The interface layer may replace it.
extern std::function<bool(const std::string&)> FOpenDocument;
// Opens the manual in the current language (German, else English as fallback); "" on success.
std::string ShowManual(const std::string& manual, TFileExt ext);

// Answer of a clock change by success.
inline constexpr std::array<std::string_view, 2> CErrOK = {"ERROR", "OK"};
// Sets the system clock to `dt` (UTC); "OK", the system's message text when the right to set the
// clock is missing (it is the administrator's), else "ERROR".
std::string SetPCSystemTime(TDateTime dt);

// Registration of scheduled tasks: argument list with "%n" for the task name and "%x" for the
// definition file; empty: tasks are written but not registered.
struct TTaskScheduler {
    std::vector<std::string> RegisterCmd;
};
extern TTaskScheduler FTaskScheduler;
// Writes TempPath + Name + "-task.xml" and registers it; answers "OK", "NOREGISTERCOMMAND" (no
// command set), or the failure text. With `deleteTempXMLFile` the file is removed afterwards.
std::string CreateTaskXML(const std::string& path, const std::string& name, const std::string& tempPath,
                          const std::string& startBoundary, bool daily, bool deleteTempXMLFile);
// The task definition's XML text (UTF-8) as written (the file is UTF-16).
std::string TaskXMLText(const std::string& path, const std::string& name, const std::string& startBoundary, bool daily);

// Folders scanned for serial ports.
struct TSerialScan {
    std::vector<std::string> ByIdDirs = {"/dev/serial/by-id"};
    std::string SysTtyDir = "/sys/class/tty";
    std::vector<std::string> ExtraDirs;  // links to terminal devices, shown under their link name
};
extern TSerialScan FSerialScan;
// The serial port device names, sorted as text (A-Z case ignored), joined with ";".
std::string EnumRS232Ports();
std::string EnumRS232Ports(const TSerialScan& scan);

// A recipient: an address as it stands, a user's address, or the addresses of a group's known
// members joined with ","; else empty.
std::string GetMailto(const std::string& aMailTo, const TStringList& usrLst, const TStringList& grpLst);
bool CompareLists(const TStringList& sl1, const TStringList& sl2, int32_t& idx, std::string& info);
// "#entry" is switched off: the "#" goes, the rest is trimmed, false.
bool KeyActivated(std::string& key);
// The value of the "-Ini" switch, else the program's file name with ".INI".
std::string GetIniName();
std::string GetIniName(const std::vector<std::string>& args);

} // namespace mv
