// The command line of MorvaneLite: switches with "-" or "/", any case; values as the next
// argument or, where allowed, appended after a colon.
#pragma once

#include "NovaComTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace mv {

struct TLiteCmdLine {
    bool FDirectMode = false;
    bool CloseRequested = false;  // a direct line lacks a value or holds a bad number
    std::string Error;            // why, for the log
    std::string FDirectIP, FDirectSN, FDirectSettingsFolder, FDirectFingerPrint;
    TIpVer FDirectIPver = ipverV4;
    TConType FDirectConType = ctCCCI;
    uint16_t FDirectPort = 0;
    TDirectKind FDirectKind = dkpara;
    std::string FMassFWINI;
    uint16_t FOutPort = 0;
    std::string FVeltrisStr = "#setup";
    bool Debug = false;
    bool SoftwareMode = false;  // "SW"
    // "settings" outside the direct modes: the folder that takes the place of the user's settings
    // folder (with a trailing separator); empty when not given.
    std::string SettingsFolder;
};

// Whether the switch is present (args[0], the program, is not looked at).
bool HasSwitch(const std::vector<std::string>& args, const std::string& name);
// The switch's value: the next argument, or with `appended` also "-name:value".
std::optional<std::string> SwitchValue(const std::vector<std::string>& args, const std::string& name,
                                       bool appended = false);

TLiteCmdLine ParseCommandLine(const std::vector<std::string>& args);

// The command line as one text for the log, with the value of every "pass" and "pwd" switch
// replaced by "***" (appended values too).
std::string MaskedLiteCommandLine(const std::vector<std::string>& args);

// "--help" (also "-help", "-h", "-?", "/?") and "--version" (also "-version") ask for a text on
// standard output instead of the window; help wins when both are given.
enum class TLiteInfoRequest { None, Help, Version };
TLiteInfoRequest LiteInfoRequest(const std::vector<std::string>& args);
// The switches of the command line, one per line, for "--help".
std::string LiteUsageText();

} // namespace mv
